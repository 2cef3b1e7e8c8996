# Helpers shared by every folder of the project.
#
# tarvex_add_library(<name> [DEPS <targets>...])
#   Builds tarvex_<name> as a static library from every .cpp below the calling
#   folder (sub-folders included, except those with a CMakeLists.txt of their
#   own; files are picked up at configure time, so a
#   new file needs a re-run of cmake, which the build does by itself).
function(tarvex_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  # A sub-folder with a CMakeLists.txt of its own is a library of its own
  # (foundation/windowkit): its files are not part of this one.
  file(GLOB_RECURSE _own_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(_list IN LISTS _own_lists)
    get_filename_component(_sub ${_list} DIRECTORY)
    set(_kept)
    foreach(_src IN LISTS _srcs)
      string(FIND "${_src}" "${_sub}/" _pos)
      if(NOT _pos EQUAL 0)
        list(APPEND _kept ${_src})
      endif()
    endforeach()
    set(_srcs ${_kept})
  endforeach()
  add_library(tarvex_${name} STATIC ${_srcs})
  # Compiled in batches (TARVEX_UNITY_LIBS) like the test programs; the files
  # of TARVEX_UNITY_LIB_SKIP (top-level CMakeLists.txt) on their own.
  if(TARVEX_UNITY_LIBS)
    set_target_properties(tarvex_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TARVEX_UNITY_BATCH})
    set(_skip ${TARVEX_UNITY_LIB_SKIP})
    list(TRANSFORM _skip PREPEND ${CMAKE_SOURCE_DIR}/)
    foreach(_src IN LISTS _srcs)
      if(_src IN_LIST _skip)
        set_source_files_properties(${_src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  target_include_directories(tarvex_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(tarvex_${name} PUBLIC ${ARG_DEPS})
  target_compile_definitions(tarvex_${name} PRIVATE
    TARVEX_VERSION_STRING="${PROJECT_VERSION}"
    TARVEX_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    TARVEX_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    TARVEX_VERSION_PATCH=${PROJECT_VERSION_PATCH})
endfunction()

# tarvex_add_dbus_service(<target> <Lib> [INSTALL])
#   The build tree's activation file for the automation server <target>
#   (bus name org.orlavik.<Lib>), in ${TARVEX_DBUS_SERVICE_BUILD_DIR}, which
#   the automation tests' private bus reads. INSTALL also writes one into an
#   installation's share/dbus-1/services, naming the installed program
#   (evaluated at install time, so that `cmake --install --prefix` is
#   honoured).
function(tarvex_add_dbus_service target lib)
  cmake_parse_arguments(ARG "INSTALL" "" "" ${ARGN})
  file(GENERATE OUTPUT ${TARVEX_DBUS_SERVICE_BUILD_DIR}/org.orlavik.${lib}.service
       CONTENT "[D-BUS Service]\nName=org.orlavik.${lib}\nExec=\"$<TARGET_FILE:${target}>\" -Embedding\n")
  if(ARG_INSTALL)
    install(CODE "
      set(_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/dbus-1/services\")
      file(MAKE_DIRECTORY \"\${_dir}\")
      file(WRITE \"\${_dir}/org.orlavik.${lib}.service\"
           \"[D-BUS Service]\\nName=org.orlavik.${lib}\\nExec=\${CMAKE_INSTALL_PREFIX}/bin/$<TARGET_FILE_NAME:${target}> -Embedding\\n\")
      message(STATUS \"Installing: \${_dir}/org.orlavik.${lib}.service\")")
  endif()
endfunction()

# tarvex_add_test(<name> LIBS <targets>... [LABELS <labels>...])
#   One test executable per library, from every .cpp in tests/<name>/.
function(tarvex_add_test name)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  set(_labels)
  if(ARG_LABELS)
    set(_labels LABELS ${ARG_LABELS})
  endif()
  add_executable(${name}_tests ${_srcs})
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} tarvex_testsupport GTest::gtest GTest::gtest_main)
  set_target_properties(${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(TARVEX_UNITY_TESTS)
    set_target_properties(${name}_tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TARVEX_UNITY_BATCH})
    # GCC takes a test file included into its batch for a header and warns
    # about its fixtures in anonymous namespaces; each file is still in one
    # batch only.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name}_tests PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  # The project version as CMake knows it, for the tests of the version strings.
  target_compile_definitions(${name}_tests PRIVATE
    TARVEX_PROJECT_VERSION="${PROJECT_VERSION}"
    TARVEX_PROJECT_VERSION_MAJOR="${PROJECT_VERSION_MAJOR}"
    TARVEX_PROJECT_VERSION_MINOR="${PROJECT_VERSION_MINOR}"
    TARVEX_PROJECT_VERSION_PATCH="${PROJECT_VERSION_PATCH}")
  tarvex_add_test_suites(${name}_tests
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests ${_labels}
    ENVIRONMENT QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 XDG_DATA_HOME=${CMAKE_BINARY_DIR}/tests/xdg-data
    FIXTURES_REQUIRED tarvex_source_tree)
endfunction()
