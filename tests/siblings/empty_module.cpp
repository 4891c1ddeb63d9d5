// A module that exports none of the functions expected of it.
