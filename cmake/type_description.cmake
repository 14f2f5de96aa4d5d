# The sources of the type description: the library, its entries and their
# members as constant data, its text form, and the check of its names.
# They depend on nothing but the object layer's headers, so build-time
# programs (the type library generator and its reader) compile them alone,
# for whatever platform they run on.
set(TREVANQO_TYPE_DESCRIPTION_SOURCES
  ${PROJECT_SOURCE_DIR}/automation/guid.cpp
  ${PROJECT_SOURCE_DIR}/automation/type_names.cpp
  ${PROJECT_SOURCE_DIR}/reading/reading_type_info.cpp
  ${PROJECT_SOURCE_DIR}/component/gps_type_info.cpp
  ${PROJECT_SOURCE_DIR}/component/type_library.cpp
  ${PROJECT_SOURCE_DIR}/component/type_library_text.cpp
)
