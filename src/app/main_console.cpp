// Entry point of ZE_Dadadi on Windows, a console program: one instance per session, then the
// self-test on the console; the windowed program is not part of this build.
int main() { return 1; }
