// Marks what libkestwick.so exports. The library is built with hidden
// visibility, so only declarations marked here are part of its binary
// interface; everything else stays inside it.
#pragma once

#define KESTWICK_API __attribute__((visibility("default")))
