// Filled by the family's first sources.
