// The documented ports that move together with one base setting.
//
// Off the device every port is a setting (host::port, host_paths.h): PEMO_PORT_<n> moves port n
// alone, and PEMO_PORT_BASE moves every port of this table at once, each to the base plus its
// place in the table (PEMO_PORT_BASE=20700: 1000 -> 20700, 9999 -> 20704, ...); a port's own
// setting wins over the base. scripts/run.sh lists the ports in the same order, and the README's
// "Ports" gives each one's offset.
#pragma once

namespace host {

constexpr int kPortTable[] = {1000, 2000, 8099, 9998, 9999, 10000, 1259,
                              1001, 1002, 8554, 1883, 443,  80};
constexpr int kPortTableSize = static_cast<int>(sizeof kPortTable / sizeof kPortTable[0]);
// The highest base: the table's last port still fits, and one more port above it (the README
// tour's nginx, RTMP_PORT, which run.sh offers at the base plus the table's size).
constexpr int kPortBaseMax = 65535 - kPortTableSize;

// A documented port's place in the table, -1 when it is not in it (it then never moves with the
// base).
int port_offset(int documented);

}  // namespace host
