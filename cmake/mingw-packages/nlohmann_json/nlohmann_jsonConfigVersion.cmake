# Same version rules as the host package's own file.
include(/usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake OPTIONAL
        RESULT_VARIABLE _corvane_found)
if(NOT _corvane_found)
  set(PACKAGE_VERSION_UNSUITABLE TRUE)
endif()
