// Stand-in for a player executable: the installation check only reads its version resource.
int main() {
    return 0;
}
