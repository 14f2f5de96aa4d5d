# Tests of the GTK 4 monitor window. The window tests run on a virtual X
# server that scripts/with-xvfb starts and stops around each program, and
# drive it from outside with xdotool and trevanqo_wm_delete.
if(TARGET trevanqo_gtk)
  find_package(X11 REQUIRED)
  set(TREVANQO_WITH_XVFB ${PROJECT_SOURCE_DIR}/scripts/with-xvfb)

  # Sends a window manager's close request (WM_DELETE_WINDOW) to a window.
  add_executable(trevanqo_wm_delete wm_delete.cpp)
  target_link_libraries(trevanqo_wm_delete PRIVATE X11::X11)

  add_library(trevanqo_gtk_test_support STATIC gtk_test_support.cpp)
  target_include_directories(trevanqo_gtk_test_support PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(trevanqo_gtk_test_support PUBLIC trevanqo_receiver PkgConfig::GTK4 X11::X11)

  add_executable(gtk_window_view_tests gtk_window_view_test.cpp)
  target_link_libraries(gtk_window_view_tests PRIVATE
    trevanqo_gtk trevanqo_gtk_test_support GTest::gtest_main)
  target_compile_definitions(gtk_window_view_tests PRIVATE
    TREVANQO_WM_DELETE="$<TARGET_FILE:trevanqo_wm_delete>")
  add_dependencies(gtk_window_view_tests trevanqo_wm_delete)
  add_test(NAME gtk.window_view COMMAND ${TREVANQO_WITH_XVFB} $<TARGET_FILE:gtk_window_view_tests>)

  # The window of a real receiver, on a scripted serial line.
  add_executable(gtk_receiver_window_tests gtk_receiver_window_test.cpp)
  target_link_libraries(gtk_receiver_window_tests PRIVATE
    trevanqo_gtk trevanqo_gtk_test_support trevanqo_receiver GTest::gtest_main)
  target_compile_definitions(gtk_receiver_window_tests PRIVATE
    TREVANQO_WM_DELETE="$<TARGET_FILE:trevanqo_wm_delete>")
  add_dependencies(gtk_receiver_window_tests trevanqo_wm_delete)
  add_test(NAME gtk.receiver_window COMMAND ${TREVANQO_WITH_XVFB} $<TARGET_FILE:gtk_receiver_window_tests>)

  # The README's picture of the window: `ninja monitor_screenshot` writes
  # docs/monitor.png; the test makes one in the build tree.
  if(TARGET trevanqo_platform)
    add_executable(trevanqo_monitor_screenshot gtk_monitor_screenshot.cpp)
    target_link_libraries(trevanqo_monitor_screenshot PRIVATE trevanqo_platform trevanqo_gtk_test_support)
    add_custom_target(monitor_screenshot
      COMMAND ${TREVANQO_WITH_XVFB} $<TARGET_FILE:trevanqo_monitor_screenshot> ${PROJECT_SOURCE_DIR}/docs/monitor.png
      DEPENDS trevanqo_monitor_screenshot
      COMMENT "Photographing the monitor window into docs/monitor.png")
    add_test(NAME gtk.monitor_screenshot
      COMMAND ${TREVANQO_WITH_XVFB} $<TARGET_FILE:trevanqo_monitor_screenshot> ${CMAKE_CURRENT_BINARY_DIR}/monitor.png)
    set_tests_properties(gtk.monitor_screenshot PROPERTIES LABELS "window" TIMEOUT 180)
  endif()

  add_executable(gtk_host_locale_tests gtk_host_locale_test.cpp)
  target_link_libraries(gtk_host_locale_tests PRIVATE trevanqo_gtk GTest::gtest_main)
  add_test(NAME gtk.host_locale COMMAND ${TREVANQO_WITH_XVFB} $<TARGET_FILE:gtk_host_locale_tests>)

  add_executable(gtk_headless_tests gtk_headless_test.cpp)
  target_link_libraries(gtk_headless_tests PRIVATE trevanqo_gtk GTest::gtest_main)
  add_test(NAME gtk.headless COMMAND gtk_headless_tests)

  # Exports its stand-in GTK 3 symbol to the dynamic symbol table.
  add_executable(gtk_older_gtk_host_tests gtk_older_gtk_host_test.cpp)
  target_link_libraries(gtk_older_gtk_host_tests PRIVATE trevanqo_gtk GTest::gtest_main)
  set_target_properties(gtk_older_gtk_host_tests PROPERTIES ENABLE_EXPORTS ON)
  add_test(NAME gtk.older_gtk_host COMMAND ${TREVANQO_WITH_XVFB} $<TARGET_FILE:gtk_older_gtk_host_tests>)

  # The window module through the platform, loaded and missing.
  add_executable(gtk_module_tests gtk_module_test.cpp)
  target_link_libraries(gtk_module_tests PRIVATE trevanqo_platform GTest::gtest_main)
  add_test(NAME gtk.module_loaded
    COMMAND ${TREVANQO_WITH_XVFB} $<TARGET_FILE:gtk_module_tests> --gtest_filter=GtkModule.LoadsWhenTheFirstWindowIsNeeded)
  add_test(NAME gtk.module_missing
    COMMAND ${TREVANQO_WITH_XVFB} $<TARGET_FILE:gtk_module_tests> --gtest_filter=GtkModule.MissingSaysWhatIsMissingAndGoesOnHeadless)
  set_tests_properties(gtk.module_missing PROPERTIES
    ENVIRONMENT "TREVANQO_GTK_MODULE=${CMAKE_CURRENT_BINARY_DIR}/no-such-folder/libtrevanqo_gtk.so")

  set_tests_properties(gtk.window_view gtk.receiver_window gtk.host_locale gtk.headless gtk.older_gtk_host
                       gtk.module_loaded gtk.module_missing PROPERTIES
    LABELS "window" TIMEOUT 180)
endif()
