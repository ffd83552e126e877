#pragma once

// What is done with the display's library (Xlib) once the connection to the
// display broke, while the program keeps the tune before it ends. The
// library then sends nothing more, and finds no room in its buffer for the
// next request (the buffer is full, or handed to the connection's other
// writer, the window system's plug-in, which it cannot take it back from
// now): that call crashes, as it writes its request to no memory. The save
// sets the window's title, a call into the library.

// Forgets what the library holds unsent for a display whose connection
// broke and gives it room, so that the calls made while the tune is kept
// go through (and send nothing). Nothing where the connection did not
// break as the library sees it. To be called with the display locked for
// the calling thread.
void dropUnsentRequests(void *display);
