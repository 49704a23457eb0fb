// The device folders the control program writes into. On the device they exist; off the device
// they are made below the device root at start-up, before the settings files are loaded (a
// missing settings file is written back with its defaults at once).
#pragma once

// Makes the SD card's settings folder and /tmp; prints the reason of a failure and goes on (the
// saves then fail and say so, as on a device without its card).
void device_folders_make();
