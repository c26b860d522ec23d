# Writes the page's contract module from the backend's own description:
#   cmake -DINVOKE=<corvane-invoke> -DNODE=<node> -DGENERATOR=<generate-backend.mjs>
#         -DJSON=<description.json> -DOUT=<backend.ts> -P page_contract.cmake
# The module is rewritten only when its text changes, so the page is rebuilt only then.
execute_process(COMMAND ${INVOKE} --describe OUTPUT_FILE ${JSON} RESULT_VARIABLE described)
if(NOT described EQUAL 0)
  message(FATAL_ERROR "${INVOKE} --describe failed: ${described}")
endif()
execute_process(COMMAND ${NODE} ${GENERATOR} ${JSON} ${OUT} RESULT_VARIABLE generated)
if(NOT generated EQUAL 0)
  message(FATAL_ERROR "the page's contract could not be generated from ${JSON}")
endif()
