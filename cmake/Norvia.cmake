# Helpers shared by every target of the tree.

# norvia_library(NAME [STATIC] DIRS dir... [PUBLIC_LINKS ...] [PRIVATE_LINKS ...])
# Sources are every .cpp/.h/.qrc/.ui below DIR/src and DIR/include of each listed
# directory (relative to the calling CMakeLists); DIR/include is the public
# include path.
function(norvia_library name)
  cmake_parse_arguments(A "STATIC" "" "DIRS;PUBLIC_LINKS;PRIVATE_LINKS" ${ARGN})
  if(NOT A_DIRS)
    set(A_DIRS .)
  endif()
  set(sources)
  set(includes)
  foreach(d ${A_DIRS})
    get_filename_component(abs ${d} ABSOLUTE)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${abs}/src/*.cpp ${abs}/src/*.c ${abs}/src/*.h ${abs}/src/*.qrc ${abs}/src/*.ui
      ${abs}/include/*.h)
    list(APPEND sources ${found})
    if(EXISTS ${abs}/include)
      list(APPEND includes ${abs}/include)
    endif()
  endforeach()
  if(A_STATIC)
    add_library(${name} STATIC ${sources})
  else()
    add_library(${name} SHARED ${sources})
  endif()
  target_include_directories(${name} PUBLIC ${includes})
  foreach(d ${A_DIRS})
    get_filename_component(abs ${d} ABSOLUTE)
    if(EXISTS ${abs}/src)
      target_include_directories(${name} PRIVATE ${abs}/src)
    endif()
  endforeach()
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LINKS} PRIVATE ${A_PRIVATE_LINKS})
  if(NOT A_STATIC)
    # Calls inside a library bind to it at link time, and so do its vtables'
    # and type_info objects' references to their own: fewer symbol look-ups
    # when a program starts. Programs are position-independent (Qt asks for
    # -fPIC), so they take no copies of a library's data, and a function's
    # address is the same seen from inside and outside. Other data stays
    # preemptible: the dynamic list names it, read from the objects before
    # each link.
    set(objects_file "${CMAKE_CURRENT_BINARY_DIR}/${name}.objects")
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${name}.dynamic-list")
    file(GENERATE OUTPUT "${objects_file}" CONTENT "$<JOIN:$<TARGET_OBJECTS:${name}>,\n>\n")
    add_custom_command(TARGET ${name} PRE_LINK
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJECTS_FILE=${objects_file} -DOUT=${list_file}
              -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/DynamicDataList.cmake
      VERBATIM)
    target_link_options(${name} PRIVATE "-Wl,--dynamic-list=${list_file}")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/DynamicDataList.cmake)
  endif()
endfunction()

# norvia_gdal_first(TARGET): call before the program's other links. The
# program names its libraries in the order that shortens the start's symbol
# look-ups: each look-up walks the loader's list up to the library that
# defines the symbol, so those that define the most symbols looked up come
# first (GDAL, the C and C++ runtimes, GDAL's own libraries that bind their
# C++ classes, then ours, Qt and the rest, by count measured on a one-table
# start: 239 M -> 230 M instructions). Two libraries that define the same
# symbol keep the order they had, so every symbol binds where it did. A
# library not found beside GDAL (or one folder up), or a target this tree
# lacks, is left out; all of them are loaded by such a program anyway.
function(norvia_gdal_first target)
  get_target_property(gdal_location GDAL::GDAL IMPORTED_LOCATION)
  if(NOT gdal_location)
    get_target_property(gdal_location GDAL::GDAL IMPORTED_LOCATION_RELEASE)
  endif()
  set(early)
  if(gdal_location)
    get_filename_component(gdal_dir "${gdal_location}" DIRECTORY)
    get_filename_component(gdal_parent "${gdal_dir}" DIRECTORY)
    foreach(name
        xerces-c stdc++ geos c crypto proj poppler kmldom sqlite3 netcdf lapack hdf5_serial spatialite
        torvel framework_core orvex Qt5Gui Qt5Core gnutls icuuc nettle dfalt rttopo nss3 framework_utils
        heif kmlbase kmlengine geos_c unistring qhull_r cutelogger torvel_map torvel_style torvel_geometry
        torvel_mimap framework_render Qt5Network Lerc nssutil3 ldap-2.5 blas plc4 nspr4 m ssl lcms2 hogweed
        xml2 fyba png16 framework_tobrel framework_decimal framework_sql mariadb tiff tirpc GL GLX X11 odbc
        jpeg)
      if(TARGET ${name})
        # The file itself: a target's name would move to where CMake puts it.
        list(APPEND early "$<TARGET_FILE:${name}>")
        continue()
      endif()
      file(GLOB found "${gdal_dir}/lib${name}.so.[0-9]*" "${gdal_dir}/lib${name}-[0-9]*.so")
      if(NOT found)
        file(GLOB found "${gdal_parent}/lib${name}.so.[0-9]*")
      endif()
      if(NOT found AND EXISTS "${gdal_dir}/lib${name}.so")
        # Some (NSS's) come without a version in their names.
        set(found "${gdal_dir}/lib${name}.so")
      endif()
      if(found)
        list(SORT found)
        list(GET found 0 first)
        list(APPEND early "${first}")
      endif()
    endforeach()
  endif()
  target_link_libraries(${target} PRIVATE "-Wl,--push-state,--no-as-needed" GDAL::GDAL ${early} "-Wl,--pop-state")
endfunction()

# norvia_test(NAME [GUI] [GDAL] [SERIAL] SOURCES ... LINKS ...)
# A GoogleTest executable run by ctest; GUI tests get a QApplication on the
# offscreen platform, the others a QCoreApplication. Every test starts with
# its own settings store and temporary folder. GDAL tests link the GDAL peer
# helper (norvia/testing/GdalPeer.h) and start with GDAL's drivers registered.
# SERIAL tests run alone (they hold fixed ports).
function(norvia_test name)
  if(NOT NORVIA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "GUI;GDAL;SERIAL" "TIMEOUT" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set(main norvia_testmain)
  if(A_GUI)
    string(APPEND main _gui)
  endif()
  if(A_GDAL)
    string(APPEND main _gdal)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LINKS} ${main} GTest::gmock GTest::gtest)
  target_compile_definitions(${name} PRIVATE
    NORVIA_SHARED_DIR="${NORVIA_SHARED_DIR}"
    NORVIA_TESTDATA_DIR="${NORVIA_SHARED_DIR}/testdata"
    NORVIA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    NORVIA_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    NORVIA_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(serial)
  if(A_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${A_TIMEOUT} ${serial})
endfunction()

# norvia_bench(NAME SOURCES ... LINKS ...): a Google Benchmark program, built, never run by CI.
function(norvia_bench name)
  if(NOT NORVIA_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LINKS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE NORVIA_SHARED_DIR="${NORVIA_SHARED_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Adds DIR/tests when it has a CMakeLists.
function(norvia_tests_in dir)
  if(NORVIA_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/tests/CMakeLists.txt)
    add_subdirectory(${dir}/tests)
  endif()
endfunction()

# norvia_test_dirs(PREFIX LINKS ... [GUI] [BASE dir]): every subfolder of BASE/tests (default ./tests) holding
# .cpp files becomes its own test target PREFIX_<folder>_tests, so areas
# developed side by side never break each other's test builds. A subfolder
# with its own CMakeLists is added as it is instead. A `.gui` file in a
# subfolder makes it a GUI test, a `.gdal` file a GDAL test, a `.serial` file
# a test that runs alone (see norvia_test).
function(norvia_test_dirs prefix)
  if(NOT NORVIA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "GUI" "BASE" "LINKS" ${ARGN})
  if(NOT A_BASE)
    set(A_BASE .)
  endif()
  get_filename_component(base ${A_BASE} ABSOLUTE)
  file(GLOB subs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${base}/tests/*)
  foreach(sub ${subs})
    if(NOT IS_DIRECTORY ${sub})
      continue()
    endif()
    get_filename_component(area ${sub} NAME)
    if(EXISTS ${sub}/CMakeLists.txt)
      add_subdirectory(${sub})
      continue()
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${sub}/*.cpp)
    if(NOT sources)
      continue()
    endif()
    set(gui)
    if(A_GUI OR EXISTS ${sub}/.gui)
      set(gui GUI)
    endif()
    set(gdal)
    if(EXISTS ${sub}/.gdal)
      set(gdal GDAL)
    endif()
    set(serial)
    if(EXISTS ${sub}/.serial)
      set(serial SERIAL)
    endif()
    norvia_test(${prefix}_${area}_tests ${gui} ${gdal} ${serial} SOURCES ${sources} LINKS ${A_LINKS} norvia_testsupport)
    # __FILE__ is relative under ccache's base_dir, so fixtures are found from here.
    if(TARGET ${prefix}_${area}_tests)
      target_compile_definitions(${prefix}_${area}_tests PRIVATE NORVIA_TEST_AREA_DIR="${sub}")
    endif()
  endforeach()
endfunction()

# norvia_plugin(NAME [SHARED] [LIBRARY lib] [DIRS dir...] [MODULE dir] LINKS ...)
# The one shape of a plug-in: its classes in a library its tests link (static
# PIC, `<NAME>_core` unless LIBRARY names it; SHARED where other deliverables
# link it, as ogr) from the src/ and include/ of each of DIRS (default .), and
# a thin Qt plug-in module NAME from the MODULE folder (default plugin: the
# class with Q_PLUGIN_METADATA and its .json, which must not sit in a static
# library, or the loader would find modules without an instance), written to
# lib/plugins, the one folder the program searches. The module sees the
# library's private src/ headers. It is listed in the global property
# NORVIA_PLUGINS, which the start test checks against what the program loads.
function(norvia_plugin name)
  cmake_parse_arguments(A "SHARED" "LIBRARY;MODULE" "DIRS;LINKS" ${ARGN})
  if(NOT A_LIBRARY)
    set(A_LIBRARY ${name}_core)
  endif()
  if(NOT A_MODULE)
    set(A_MODULE plugin)
  endif()
  if(NOT A_DIRS)
    set(A_DIRS .)
  endif()
  if(A_SHARED)
    norvia_library(${A_LIBRARY} DIRS ${A_DIRS} PUBLIC_LINKS ${A_LINKS})
  else()
    norvia_library(${A_LIBRARY} STATIC DIRS ${A_DIRS} PUBLIC_LINKS ${A_LINKS})
    set_target_properties(${A_LIBRARY} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  get_target_property(library_sources ${A_LIBRARY} SOURCES)
  foreach(source ${library_sources})
    if(source MATCHES "\\.h$")
      file(STRINGS ${source} metadata REGEX "Q_PLUGIN_METADATA")
      if(metadata)
        message(FATAL_ERROR "norvia_plugin(${name}): ${source} declares the plug-in object; it belongs in the module's folder")
      endif()
    endif()
  endforeach()
  get_filename_component(module_dir ${A_MODULE} ABSOLUTE)
  file(GLOB module_sources CONFIGURE_DEPENDS ${module_dir}/*.cpp ${module_dir}/*.h ${module_dir}/*.json)
  if(NOT module_sources)
    message(FATAL_ERROR "norvia_plugin(${name}): no plug-in class in ${module_dir}")
  endif()
  add_library(${name} MODULE ${module_sources})
  target_link_libraries(${name} PRIVATE ${A_LIBRARY})
  foreach(d ${A_DIRS})
    get_filename_component(abs ${d} ABSOLUTE)
    if(EXISTS ${abs}/src)
      target_include_directories(${name} PRIVATE ${abs}/src)
    endif()
  endforeach()
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/plugins)
  if(NOT NORVIA_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_property(GLOBAL APPEND PROPERTY NORVIA_PLUGINS ${name})
endfunction()

# The libraries and plug-ins made below DIR and its subfolders, tests aside.
function(norvia_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(SHARED|STATIC|MODULE|OBJECT)_LIBRARY$")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subs})
    if(NOT sub MATCHES "/tests(/|$)")
      norvia_targets_below(${sub} more)
      list(APPEND found ${more})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# norvia_check_tiers(dir...): the folders in tier order; a library of one
# tier that links a library of a later tier fails the configure. Tests,
# programs and the test helpers may link upward.
function(norvia_check_tiers)
  set(index 0)
  foreach(dir ${ARGN})
    norvia_targets_below(${CMAKE_SOURCE_DIR}/${dir} targets)
    foreach(t ${targets})
      set(tier_of_${t} ${index})
      set(dir_of_${t} ${dir})
    endforeach()
    list(APPEND all ${targets})
    math(EXPR index "${index} + 1")
  endforeach()
  set(faults)
  foreach(t ${all})
    get_target_property(links ${t} LINK_LIBRARIES)
    get_target_property(interface ${t} INTERFACE_LINK_LIBRARIES)
    foreach(l ${links} ${interface})
      if(DEFINED tier_of_${l} AND tier_of_${l} GREATER tier_of_${t})
        list(APPEND faults "${t} (${dir_of_${t}}) links ${l} (${dir_of_${l}})")
      endif()
    endforeach()
  endforeach()
  list(LENGTH all count)
  message(STATUS "Tier order checked over ${count} libraries")
  if(faults)
    list(REMOVE_DUPLICATES faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Libraries that link a later tier:\n  ${text}")
  endif()
endfunction()

# Resources of compiled translations under :/translations (one .qrc per target).
function(norvia_translation_resources target qrc_name)
  find_package(Qt5 5.15 REQUIRED COMPONENTS LinguistTools)
  qt5_add_translation(qm_files ${ARGN})
  set(entries)
  foreach(qm ${qm_files})
    get_filename_component(name ${qm} NAME)
    string(APPEND entries "    <file alias=\"${name}\">${qm}</file>\n")
  endforeach()
  set(qrc ${CMAKE_CURRENT_BINARY_DIR}/${qrc_name}.qrc)
  file(WRITE ${qrc}.in "<RCC>\n  <qresource prefix=\"/translations\">\n${entries}  </qresource>\n</RCC>\n")
  configure_file(${qrc}.in ${qrc} COPYONLY)
  target_sources(${target} PRIVATE ${qm_files} ${qrc})
endfunction()

# The English translation of a target's Russian source texts:
# translations/<name>_en.ts beside the calling CMakeLists.txt, kept by
# `ninja <name>_lupdate` over the given source folders and compiled into the
# target's resources as :/translations/<name>_en.qm.
function(norvia_translations target name)
  find_package(Qt5 5.15 REQUIRED COMPONENTS LinguistTools)
  set(ts ${CMAKE_CURRENT_SOURCE_DIR}/translations/${name}_en.ts)
  norvia_translation_resources(${target} ${name}_translations ${ts})
  set(dirs)
  foreach(dir ${ARGN})
    list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  endforeach()
  add_custom_target(${name}_lupdate
    COMMAND Qt5::lupdate -locations none -no-obsolete ${dirs} -ts ${ts}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "Updating the translation sources of ${name}"
    VERBATIM)
endfunction()
