# The host's header-only nlohmann/json, seen by the cross build through a folder holding only
# a link to /usr/include/nlohmann.
find_path(_corvane_nlohmann_include nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT _corvane_nlohmann_include)
  set(nlohmann_json_FOUND FALSE)
  set(nlohmann_json_NOT_FOUND_MESSAGE "nlohmann/json.hpp not found (package nlohmann-json3-dev)")
  return()
endif()
set(_corvane_nlohmann_private ${CMAKE_BINARY_DIR}/nlohmann-json-include)
file(MAKE_DIRECTORY ${_corvane_nlohmann_private})
file(CREATE_LINK ${_corvane_nlohmann_include}/nlohmann ${_corvane_nlohmann_private}/nlohmann
     SYMBOLIC)
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${_corvane_nlohmann_private})
endif()
