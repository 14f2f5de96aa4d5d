# Network ports: the port map's tcp://, udp:// and gpsd:// devices as GIO
# sockets on the receiver's main context, and the control that chooses
# between them and the termios device at every open.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
target_sources(trevanqo_platform PRIVATE
  network_address.cpp
  network_link.cpp
  mapped_serial_control.cpp
)
target_link_libraries(trevanqo_platform PUBLIC PkgConfig::GIO)
