# corvane-installer.exe: the WebView2 engine, built when the WebView2 SDK is at hand
# (scripts/setup.sh restores it with dotnet into build/webview2).
set(CORVANE_WEBVIEW2_SDK "" CACHE PATH
    "The build/native folder of the Microsoft.Web.WebView2 NuGet package (include/, x64/)")
if(NOT CORVANE_WEBVIEW2_SDK)
  file(GLOB restored LIST_DIRECTORIES true
       ${PROJECT_SOURCE_DIR}/build/webview2/packages/microsoft.web.webview2/*/build/native)
  if(restored)
    list(GET restored -1 sdk)
    set(CORVANE_WEBVIEW2_SDK ${sdk} CACHE PATH
        "The build/native folder of the Microsoft.Web.WebView2 NuGet package (include/, x64/)"
        FORCE)
  endif()
endif()
if(NOT EXISTS "${CORVANE_WEBVIEW2_SDK}/include/WebView2.h")
  message(STATUS "No WebView2 SDK: corvane-installer.exe is not built (see CORVANE_WEBVIEW2_SDK)")
  return()
endif()

# The SDK's header names EventToken.h; mingw-w64 ships it in lower case.
set(shim ${CMAKE_CURRENT_BINARY_DIR}/webview2-shim)
file(WRITE ${shim}/EventToken.h "#include <eventtoken.h>\n")

set(page_cpp ${CMAKE_CURRENT_BINARY_DIR}/page_files.cpp)
add_custom_command(
  OUTPUT ${page_cpp}
  COMMAND ${page_build_command}
  COMMAND ${CMAKE_COMMAND} -DDIST=${ui_dist} -DOUT=${page_cpp}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/page_table.cmake
  WORKING_DIRECTORY ${ui_dir}
  DEPENDS ${ui_inputs} ${CMAKE_CURRENT_SOURCE_DIR}/page_table.cmake
          ${CMAKE_CURRENT_SOURCE_DIR}/page_files.cmake
  COMMENT "Building the page (ui/) and embedding it"
  VERBATIM)

# The loader DLL travels inside the program as a resource (src/resources/webview2_loader.rc),
# written out at run time under a name made from its hash, so that builds with different loaders
# never take each other's copy.
set(loader_dll ${CORVANE_WEBVIEW2_SDK}/x64/WebView2Loader.dll)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${loader_dll})
file(SHA256 ${loader_dll} loader_sha256)
string(SUBSTRING ${loader_sha256} 0 16 loader_tag)
add_library(corvane_webview2_loader STATIC webview2_loader.cpp)
# Public: the tests look for the copy by this name.
target_compile_definitions(corvane_webview2_loader PUBLIC
  CORVANE_WEBVIEW2_LOADER_FILE="WebView2Loader-${loader_tag}.dll")
target_link_libraries(corvane_webview2_loader PUBLIC corvane_win32_window corvane_core
                                              PRIVATE corvane_warnings)
add_library(corvane_webview2_loader_resource OBJECT
            ${PROJECT_SOURCE_DIR}/src/resources/webview2_loader.rc)
target_include_directories(corvane_webview2_loader_resource PRIVATE ${CORVANE_WEBVIEW2_SDK}/x64)
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/resources/webview2_loader.rc PROPERTIES
                            OBJECT_DEPENDS ${loader_dll})

add_executable(corvane-installer WIN32 main.cpp webview2_host.cpp ${page_cpp})
target_include_directories(corvane-installer PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_include_directories(corvane-installer SYSTEM PRIVATE ${CORVANE_WEBVIEW2_SDK}/include ${shim})
target_compile_definitions(corvane-installer PRIVATE CORVANE_AUTOMATION=0)
target_link_libraries(corvane-installer PRIVATE corvane_webview2_loader
                                                corvane_webview2_loader_resource
                                                corvane_win32_window corvane_host_base corvane_core
                                                corvane_identity ole32 shlwapi uuid
                                                corvane_warnings)

# The zip holds the program alone, with its read-me (packaging/CMakeLists.txt).
install(TARGETS corvane-installer RUNTIME DESTINATION .)
