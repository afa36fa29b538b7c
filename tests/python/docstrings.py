"""How the module's docstrings read: the one-line summary, a blank line, then sections
for the parameters, the result, the errors and an example."""


def summary(entry) -> str:
    """The first line of ENTRY's docstring; any further text must follow a blank line."""
    first, _, rest = entry.__doc__.partition("\n")
    assert rest == "" or rest.startswith("\n"), entry.__doc__
    return first
