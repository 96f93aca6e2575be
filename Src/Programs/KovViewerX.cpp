// KovViewerX - the player program's main block.
int main()
{
    return 0;
}
