// The link floor of the start-up benchmark: a program that does nothing,
// linked with the same libraries as krest, so that loading and relocating
// them costs it what it costs krest.
int main() { return 0; }
