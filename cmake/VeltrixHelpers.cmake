# Adds each listed folder that has a CMakeLists.txt of its own.
function(veltrix_add_components)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# veltrix_library(name [DEPS lib...]): a static library from every .cpp in the calling folder.
function(veltrix_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# veltrix_gtest(name SOURCES file... [LIBS lib...] [LABELS label...] [TIMEOUT s] [ENV VAR=value...])
# A GoogleTest executable whose cases ctest lists one by one.
function(veltrix_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if("core" IN_LIST ARG_LABELS AND NOT WITH_CORE_TESTS)
    return()
  endif()
  set(env "VELTRIX_BIN_DIR=${CMAKE_BINARY_DIR}/bin" "VELTRIX_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${ARG_ENV})
  add_executable(${name} ${ARG_SOURCES})
  # The GoogleTest headers cost more to compile than most test files themselves: they are
  # precompiled once per tree and every test program reuses them (most have one to three
  # files, where a header of their own would cost more than it saves).
  if(NOT TARGET veltrix_gtest_pch)
    add_library(veltrix_gtest_pch STATIC ${PROJECT_SOURCE_DIR}/tests/support/GTestPch.cpp)
    target_link_libraries(veltrix_gtest_pch PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(veltrix_gtest_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    # Qt gives the programs that link it -fPIC, and a header precompiled without it is not
    # taken by them; so every test program and the header are built with it.
    target_compile_options(veltrix_gtest_pch PRIVATE -fPIC)
    if(WITH_ASAN)
      target_compile_options(veltrix_gtest_pch PRIVATE -O0)
    endif()
  endif()
  target_precompile_headers(${name} REUSE_FROM veltrix_gtest_pch)
  target_compile_options(${name} PRIVATE -fPIC)
  if(WITH_ASAN)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # The environment goes through env(1): gtest_discover_tests hands a list-valued ENVIRONMENT
  # property to ctest as separate words, so every variable after the first would be lost.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR /usr/bin/env ${env})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
endfunction()

# veltrix_qt_pch(target): the Qt Widgets headers most window files include, compiled once per
# target. Parsing them costs more than compiling most window files themselves. A unity build
# parses them once per batch of files anyway, and writing the header costs more than it saves.
function(veltrix_qt_pch target)
  if(CMAKE_UNITY_BUILD)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE
    <QtCore/QString> <QtCore/QObject> <QtCore/QTimer> <QtCore/QFileInfo> <QtCore/QDir>
    <QtGui/QPainter> <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QDialog>
    <QtWidgets/QLabel> <QtWidgets/QPushButton> <QtWidgets/QComboBox> <QtWidgets/QLineEdit>
    <QtWidgets/QGroupBox> <QtWidgets/QBoxLayout> <QtWidgets/QGridLayout>)
endfunction()
