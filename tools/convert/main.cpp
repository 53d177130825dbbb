// Placeholder host: replaced by the real command-line tool.
int main() { return 0; }
