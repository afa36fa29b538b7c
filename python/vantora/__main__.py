"""`python -m vantora`: the command line of vantora._cli."""
import sys

from vantora._cli import main

if __name__ == "__main__":
    sys.exit(main())
