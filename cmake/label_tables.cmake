# The code dictionaries are data files (core/sources/labels/<system>/<FIELD>.csv); the
# build turns them into the string tables of one generated source of `target`.
function(vantora_embed_label_tables target)
  set(tables_dir "${PROJECT_SOURCE_DIR}/core/sources/labels")
  set(generator "${PROJECT_SOURCE_DIR}/tools/embed_label_tables.py")
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/generated/label_tables.cc")
  file(GLOB_RECURSE tables CONFIGURE_DEPENDS "${tables_dir}/*.csv")
  add_custom_command(
    OUTPUT "${generated}"
    COMMAND "${Python_EXECUTABLE}" "${generator}" "${tables_dir}" "${generated}"
    DEPENDS ${tables} "${generator}"
    COMMENT "Embedding the code dictionaries"
    VERBATIM)
  target_sources(${target} PRIVATE "${generated}")
endfunction()
