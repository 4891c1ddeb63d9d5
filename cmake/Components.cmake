# A component is a folder: one target, made of the folder's sources, that names what it depends on.

add_library(qvl_headers INTERFACE)
target_include_directories(qvl_headers INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)

# qvl_add_component(<name> [PART_OF <library>] [DEPENDS <target>...])
#
# Compiles the sources of the current folder. PART_OF names the shared library that they go into.
function(qvl_add_component name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PART_OF" "DEPENDS")
  file(GLOB sources CONFIGURE_DEPENDS *.cpp *.h)
  add_library(${name} OBJECT ${sources})
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC qvl_headers ${arg_DEPENDS})
  if(arg_PART_OF)
    set_property(GLOBAL APPEND PROPERTY QVL_COMPONENTS_OF_${arg_PART_OF} ${name})
  endif()
endfunction()

# qvl_add_library(<name> EXPORTS <version script>)
#
# Links lib<name>.so from the components declared PART_OF it. Only what the script lists is exported.
function(qvl_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPORTS" "")
  get_property(components GLOBAL PROPERTY QVL_COMPONENTS_OF_${name})
  set(script ${CMAKE_CURRENT_SOURCE_DIR}/${arg_EXPORTS})
  add_library(${name} SHARED)
  add_library(qvl::${name} ALIAS ${name})
  target_link_libraries(${name} PUBLIC qvl_headers PRIVATE ${components})
  target_link_options(${name} PRIVATE LINKER:--version-script=${script})
  if(NOT QVL_SANITIZERS) # A sanitizer's runtime may come with the program instead.
    target_link_options(${name} PRIVATE LINKER:--no-undefined)
  endif()
  set_target_properties(${name} PROPERTIES
    LINKER_LANGUAGE CXX LINK_DEPENDS ${script} VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  set_property(GLOBAL APPEND PROPERTY QVL_LIBRARIES ${name})
endfunction()

# Adds every folder below the current one that has a CMakeLists.txt.
function(qvl_add_subdirectories)
  file(GLOB lists CONFIGURE_DEPENDS */CMakeLists.txt)
  foreach(list IN LISTS lists)
    cmake_path(GET list PARENT_PATH folder)
    add_subdirectory(${folder})
  endforeach()
endfunction()
