// Nothing to run: the program only exists so that every symbol the Qt-free
// sources use has to be found in the Windows runtime at link time.
int main() { return 0; }
