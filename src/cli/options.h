// The usage line and the judging of options.
#ifndef DIRPEEK_CLI_OPTIONS_H_
#define DIRPEEK_CLI_OPTIONS_H_

// Writes the usage line to standard error. Returns 0.
int printUsage();

// Judges one argument that begins with '-'. "-?" (whatever follows) prints the
// usage line and is accepted; anything else is reported as a bad option.
bool handleOption(const char* argument);

#endif  // DIRPEEK_CLI_OPTIONS_H_
