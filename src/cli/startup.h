#ifndef DIRPEEK_CLI_STARTUP_H_
#define DIRPEEK_CLI_STARTUP_H_

// Whatever the platform needs before the first pattern is looked at.
void prepareProcess();

#endif  // DIRPEEK_CLI_STARTUP_H_
