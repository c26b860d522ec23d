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

add_executable(corvane-installer WIN32 main.cpp webview2_host.cpp ${page_cpp})
target_include_directories(corvane-installer PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_include_directories(corvane-installer SYSTEM PRIVATE ${CORVANE_WEBVIEW2_SDK}/include ${shim})
target_compile_definitions(corvane-installer PRIVATE CORVANE_AUTOMATION=0)
target_link_libraries(corvane-installer PRIVATE corvane_win32_window corvane_host_base corvane_core
                                                corvane_identity ole32 shlwapi uuid
                                                corvane_warnings)
# The loader is loaded at run time from beside the program, so that its absence is a clean
# error instead of the system's refusal to start the program.
add_custom_command(TARGET corvane-installer POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CORVANE_WEBVIEW2_SDK}/x64/WebView2Loader.dll
          $<TARGET_FILE_DIR:corvane-installer>)

# The zip holds the program and the loader side by side (packaging/CMakeLists.txt).
install(TARGETS corvane-installer RUNTIME DESTINATION .)
install(FILES ${CORVANE_WEBVIEW2_SDK}/x64/WebView2Loader.dll DESTINATION .)
