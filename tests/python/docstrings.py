"""How the module's docstrings read: the one-line summary, a blank line, then sections
for the parameters, the result, the errors and an example."""


def summary(entry) -> str:
    """The first line of ENTRY's docstring; any further text must follow a blank line."""
    first, _, rest = entry.__doc__.partition("\n")
    assert rest == "" or rest.startswith("\n"), entry.__doc__
    return first


def public_entries(module):
    """(qualified name, object) of every public function, class, method and property of
    MODULE, the Arrow and DLPack protocol methods included."""
    import inspect

    for name, value in vars(module).items():
        # A submodule (vantora.dask, once imported) is Python with its own docs, not an entry.
        if name.startswith("_") or inspect.ismodule(value):
            continue
        yield name, value
        if isinstance(value, type):
            for member, attribute in vars(value).items():
                if member.startswith("_") and not member.startswith(("__arrow_c_", "__dlpack")):
                    continue
                if inspect.ismethoddescriptor(attribute) or inspect.isdatadescriptor(attribute):
                    yield f"{name}.{member}", attribute


def run_examples(name, entry, globs):
    """Runs the doctest examples of ENTRY's docstring; returns the report of failures."""
    import doctest
    import io

    test = doctest.DocTestParser().get_doctest(entry.__doc__, dict(globs), name, None, 0)
    output = io.StringIO()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    runner.run(test, out=output.write)
    assert test.examples, f"{name} has no example"
    return output.getvalue()
