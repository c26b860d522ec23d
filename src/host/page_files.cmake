# The built page's files, relative to `dist` and sorted; the page build must have left an
# index.html there. Shared by the two ways the program carries the page.
function(corvane_page_files dist out)
  file(GLOB_RECURSE files RELATIVE "${dist}" "${dist}/*")
  list(SORT files)
  if(NOT "index.html" IN_LIST files)
    message(FATAL_ERROR "the page build left no index.html in ${dist}")
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
