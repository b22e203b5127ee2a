// Links one library whole: a call into a floor above it shows up as an undefined reference here.
int main() {
    return 0;
}
