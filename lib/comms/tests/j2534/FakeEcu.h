#pragma once

// The simulated ECU behind the fake J2534 driver.

#include <cstddef>

using Responder = std::size_t (*)(void *context, const unsigned char *in, std::size_t count, unsigned char *out,
                                  std::size_t capacity);

// Hands the bytes to the simulated ECU (signature "Fake CAN ECU 1.0") and
// copies its answer to out; the answer's size.
std::size_t fakeEcuRespond(void *context, const unsigned char *in, std::size_t count, unsigned char *out,
                           std::size_t capacity);
// A stream frame the ECU pushes now, when its channel stream is on and a
// frame is due; its size, 0 when none.
std::size_t fakeEcuPush(unsigned char *out, std::size_t capacity);
