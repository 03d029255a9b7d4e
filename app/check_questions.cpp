// Placeholder: the question-file checker is being written.
int main() { return 0; }
