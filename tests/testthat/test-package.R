test_that("the package loads its compiled library", {
  expect_true("tolvar" %in% names(getLoadedDLLs()))
})
