#pragma once
// Everything a persistent class needs to save and load itself.

#include <norvia/serialization/Archive.h>
#include <norvia/serialization/Exceptions.h>
#include <norvia/serialization/Serializable.h>
#include <norvia/serialization/Values.h>
