# The Windows programs of the type library's tests (cross build only).
#
# win32_print_type_library reads a compiled type library through the
# runtime alone: it links the text form, not the description the library
# was written from.
add_executable(win32_print_type_library print_type_library.cpp type_library_reader.cpp
  ${PROJECT_SOURCE_DIR}/automation/guid.cpp ${PROJECT_SOURCE_DIR}/component/type_library_text.cpp)
target_include_directories(win32_print_type_library PRIVATE ${PROJECT_SOURCE_DIR})
target_link_options(win32_print_type_library PRIVATE -municode)
target_link_libraries(win32_print_type_library PRIVATE oleaut32 ole32 uuid)

# win32_type_names_check: the writer on small libraries of its own, read
# back by the same reader.
add_executable(win32_type_names_check type_names_check.cpp type_library_reader.cpp
  ${PROJECT_SOURCE_DIR}/tools/win32/type_library_writer.cpp ${PROJECT_SOURCE_DIR}/automation/guid.cpp
  ${PROJECT_SOURCE_DIR}/automation/type_names.cpp ${PROJECT_SOURCE_DIR}/component/type_library_text.cpp)
target_include_directories(win32_type_names_check PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(win32_type_names_check PRIVATE oleaut32 ole32 uuid)

# win32_dual_slots_check: the generated declarations of the dual
# interfaces against the library's slots.
add_executable(win32_dual_slots_check dual_slots_check.cpp)
target_link_options(win32_dual_slots_check PRIVATE -municode)
target_link_libraries(win32_dual_slots_check PRIVATE trevanqo_dual_interfaces oleaut32 ole32 uuid)
