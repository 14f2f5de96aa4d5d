// The runtime's enumerators of connection points and of connections, over
// a list taken when the enumerator is made: a connection made or ended
// later does not move an enumeration under way.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <vector>

namespace trevanqo::com {

// Each takes ownership of the references in `items` (every point AddRef'd;
// every pUnk AddRef'd), and returns the enumerator with one reference.
IEnumConnectionPoints* enumerate_connection_points(std::vector<IConnectionPoint*> items);
IEnumConnections* enumerate_connections(std::vector<CONNECTDATA> items);

}  // namespace trevanqo::com
