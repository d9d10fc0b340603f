// A resource is checked before a library opens it: a named pipe would block the open for ever, and
// a directory crashes the music loader or gets a report that does not name it.
#pragma once

// Throws a Panic naming `path` when it exists but is not a regular file (following symbolic
// links). Looks only at the file's status and never opens it. A missing file, or one that cannot
// be read, is left to the library, whose report is the usual one.
void requireRegularFile(const char* path);
