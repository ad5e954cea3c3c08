/*
 * Hands the command line to qMain and returns its exit code.
 */
#include "Program.h"

int main(int argc, char **argv)
{
    return qMain(argc, argv);
}
