#ifndef DIRPEEK_CLI_STARTUP_H_
#define DIRPEEK_CLI_STARTUP_H_

// Whatever the platform needs before the first pattern is looked at.
void prepareProcess();

// Whatever the listing needs of the platform, made ready once the options
// are judged and before the first pattern is listed, while the process holds
// no directory and runs no thread but its own: on POSIX, the local time zone.
// Returns 0, or the errno value that tells why it could not be made ready.
int prepareListing();

#endif  // DIRPEEK_CLI_STARTUP_H_
