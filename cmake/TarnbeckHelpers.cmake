# Warning flags and sanitizers in one place; layer and test helpers so that adding a file is nothing
# and adding a layer or a test folder is one line.

set(TARNBECK_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)
if(TARNBECK_FUZZ)
  # The fuzz build uses clang, whose warnings differ; -Werror is for the GCC builds.
  set(TARNBECK_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
endif()
set(TARNBECK_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

function(tarnbeck_apply_flags target)
  target_compile_options(${target} PRIVATE ${TARNBECK_WARNINGS})
  if(TARNBECK_SANITIZE)
    target_compile_options(${target} PRIVATE ${TARNBECK_SANITIZE_FLAGS})
    target_link_options(${target} PRIVATE ${TARNBECK_SANITIZE_FLAGS})
  endif()
  if(TARNBECK_FUZZ)
    # Coverage for the fuzzer in every object, not only in the entry points.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# tarnbeck_layer(NAME [CLASSES] [DIRS sub...] DEPS layer... [LIBS ...])
# An object library of every src/NAME/*.cc (and src/NAME/SUB/*.cc for each of DIRS), built into
# libtarnbeck. Each layer names the layers below it that it uses; a test of a layer links only that
# layer and its dependencies. CLASSES marks a layer of public classes: the programs that need every
# class (the catalogue, the hosts, the hostile and fault sweeps) take TARNBECK_CLASS_LAYERS.
# The build links each layer, with only the layers it declares, into a shared object with
# --no-undefined (target tb_linkcheck_NAME): a use of an undeclared or higher layer fails the build.
function(tarnbeck_layer name)
  cmake_parse_arguments(ARG "CLASSES" "" "DIRS;DEPS;LIBS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cc)
  foreach(dir IN LISTS ARG_DIRS)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${name}/${dir}/*.cc)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/src/empty_layer.cc)
  endif()
  add_library(tb_${name} OBJECT ${sources})
  target_include_directories(tb_${name} PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(tb_${name} PUBLIC TARNBECK_BUILDING_LIBRARY)
  tarnbeck_apply_flags(tb_${name})
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(tb_${name} PUBLIC tb_${dep})
  endforeach()
  if(ARG_LIBS)
    target_link_libraries(tb_${name} PUBLIC ${ARG_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY TARNBECK_LAYERS tb_${name})
  set_property(GLOBAL PROPERTY TARNBECK_DEPS_${name} ${ARG_DEPS})
  if(ARG_CLASSES)
    set_property(GLOBAL APPEND PROPERTY TARNBECK_CLASS_LAYERS ${name})
  endif()
  tarnbeck_link_check(${name})
endfunction()

# tarnbeck_link_check(NAME): a shared object of the layer and its declared closure, every symbol
# resolved at link time. Hidden visibility rules out one shared object per layer, so each check holds
# the objects of all it may use and nothing more.
function(tarnbeck_link_check name)
  tarnbeck_closure(objects ${name})
  add_library(tb_linkcheck_${name} SHARED ${PROJECT_SOURCE_DIR}/src/empty_layer.cc)
  target_link_libraries(tb_linkcheck_${name} PRIVATE ${objects})
  target_link_options(tb_linkcheck_${name} PRIVATE -Wl,--no-undefined)
  set_target_properties(tb_linkcheck_${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/linkcheck)
  tarnbeck_apply_flags(tb_linkcheck_${name})
endfunction()

# tarnbeck_closure(OUT layer...): the object-library targets of the layers and of all they use.
# Object files are only linked into targets that name their library directly, so a program names all.
function(tarnbeck_closure out)
  set(todo ${ARGN})
  set(seen)
  while(todo)
    list(POP_FRONT todo layer)
    if(NOT layer IN_LIST seen)
      list(APPEND seen ${layer})
      get_property(deps GLOBAL PROPERTY TARNBECK_DEPS_${layer})
      list(APPEND todo ${deps})
    endif()
  endwhile()
  list(TRANSFORM seen PREPEND tb_)
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# tarnbeck_tests(LAYER [LAYERS more...] [LIBS ...])
# One GoogleTest program per folder tests/LAYER, of every *.cc there, linked with the layer (and the
# further layers named, for tests that need classes from above). A folder that is no layer
# (tests/catalogue) links the layers it names.
function(tarnbeck_tests layer)
  cmake_parse_arguments(ARG "" "" "LAYERS;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.cc)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${layer} ${sources})
  target_include_directories(test_${layer} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(TARGET tb_${layer})
    tarnbeck_closure(objects ${layer} ${ARG_LAYERS})
  else()
    tarnbeck_closure(objects ${ARG_LAYERS})
  endif()
  target_link_libraries(test_${layer} PRIVATE ${objects} tb_test_support GTest::gtest_main GTest::gmock ${ARG_LIBS})
  tarnbeck_apply_flags(test_${layer})
  gtest_discover_tests(test_${layer}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DISCOVERY_TIMEOUT 60)
endfunction()
