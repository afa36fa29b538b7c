"""The five-year age band the engine writes beside a decoded age, computed independently."""


def five_year_band(years):
    if years is None:
        return None
    if years >= 80:
        return "80+"
    low = years // 5 * 5
    return f"{low}-{low + 4}"
