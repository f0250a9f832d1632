// Placeholder entry until the server lands.
int main() { return 0; }
