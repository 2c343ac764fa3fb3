// Linked, with every library on its link line kept, against one library of the
// program: what the program gets when it links that library.
int main()
{
    return 0;
}
