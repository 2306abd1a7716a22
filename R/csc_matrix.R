# A dgCMatrix from slots that are valid by construction: the core's sparse
# coefficient lists (0-based row numbers increasing within each column,
# column pointers from 0 to the number of entries). new("dgCMatrix", ...)
# would look the class up and run the validity methods of Matrix on every
# call, which costs about a millisecond, five times the rest of a small fit;
# here a blank object, made once per session, gets its slots without checks.
# The types are the slots' own and empty names are dropped as new() drops
# them, so the object is exactly what new() builds.
csc_cache <- new.env(parent = emptyenv())

csc_matrix <- function(i, p, x, Dim, Dimnames) {
  m <- csc_cache$blank
  if (is.null(m)) m <- csc_cache$blank <- methods::new("dgCMatrix")
  slot(m, "i", check = FALSE) <- as.integer(i)
  slot(m, "p", check = FALSE) <- as.integer(p)
  slot(m, "x", check = FALSE) <- as.double(x)
  slot(m, "Dim", check = FALSE) <- as.integer(Dim)
  for (k in 1:2) if (!length(Dimnames[[k]])) Dimnames[k] <- list(NULL)
  slot(m, "Dimnames", check = FALSE) <- Dimnames
  m
}

# The number of entries of each column of a dgCMatrix, as doubles.
column_counts <- function(m) {
  p <- m@p
  as.numeric(p[-1L] - p[-length(p)])
}
