# trevanqo_export_list(TARGET [MAP]): links a shared library or module with
# the linker version script MAP (default cmake/exports.map, the one of the
# two linked libraries), which names the symbols it exports; all others
# become local. Hidden visibility already keeps back what the system's own
# code does not mark for export; the list also keeps back the C++ library's
# template instantiations (std::vector<...>::_M_realloc_insert and the
# like), which the standard headers declare with default visibility.
function(trevanqo_export_list target)
  set(map ${PROJECT_SOURCE_DIR}/cmake/exports.map)
  if(ARGC GREATER 1)
    set(map ${ARGV1})
  endif()
  target_link_options(${target} PRIVATE -Wl,--version-script=${map})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()
