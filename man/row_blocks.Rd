\name{row_blocks}
\alias{row_blocks}
\alias{print.row_blocks}
\alias{lasso_path.row_blocks}
\alias{cv_lasso_path.row_blocks}
\title{Rows in Blocks: Lasso Paths of Data That Need Not Fit in Memory}
\description{
  Describes data given block by block: a list of blocks in memory, files (\code{.rds} or
  \code{.csv}), or a database query read in chunks. \code{lasso_path()} and
  \code{cv_lasso_path()} of such a source read every block once, reduce it to its
  \eqn{(p+1) \times (p+1)}{(p+1) x (p+1)} summary where it is read, and merge the summaries: the
  path is that of all the rows together (to rounding, whatever the order of the blocks), and no
  more than one block is ever in memory in any session.
}
\usage{
row_blocks(x = NULL, query = NULL, files = NULL, formula = NULL, chunk_rows = 100000L,
           levels = NULL, folds = NULL, weights = NULL)

\method{lasso_path}{row_blocks}(x, normalize = TRUE, max_steps = NULL, eps = 2^-52,
           verbose = FALSE, threads = getOption("tolvar.threads", 1L),
           type = c("lasso", "lar", "stagewise"), positive = FALSE,
           penalty_factor = NULL, intercept = TRUE, dfmax = NULL,
           lambda_stop = NULL, ...)

\method{cv_lasso_path}{row_blocks}(x, nfolds = 10, fractions = seq(0, 1, by = 0.01),
              normalize = TRUE, max_steps = NULL, eps = 2^-52,
              threads = getOption("tolvar.threads", 1L),
              type = c("lasso", "lar", "stagewise"), positive = FALSE,
              penalty_factor = NULL, intercept = TRUE, dfmax = NULL,
              lambda_stop = NULL, ...)
}
\arguments{
  \item{x}{for \code{row_blocks()}: a list of blocks, each a list with elements \code{x} (a
    numeric matrix, or a data frame of numeric columns) and \code{y} (the response of its rows),
    and optionally \code{folds} (the cross-validation fold of each row) and \code{weights} (each
    row's observation weight); or each a data frame,
    read with \code{formula}. Or a \pkg{DBI} connection, read with \code{query}. For the methods:
    a source made by \code{row_blocks()}.}
  \item{query}{the SQL query whose rows are the data, on the connection \code{x}; its result is
    fetched \code{chunk_rows} rows at a time, each chunk a block.}
  \item{files}{paths of block files: \code{.rds} files each holding a block as above (a list of
    \code{x} and \code{y}, or a data frame), or \code{.csv} files each holding a data frame
    (read with \code{\link[utils]{read.csv}}; they need \code{formula}).}
  \item{formula}{a model formula such as \code{y ~ .} for blocks that are data frames (and
    queries): every block's design is built by \code{\link[stats]{model.matrix}} without its
    intercept column, \code{.} meaning the columns of the first block. Missing values in a block
    are an error, as in a matrix.}
  \item{chunk_rows}{rows per block of a query.}
  \item{levels}{a named list of the levels of factors (or character columns) of the formula.
    Levels not declared are gathered first, by a pass over every block that reads only those
    columns' values (files are then read twice): a block without some level must still code
    its factors as the others do. Factors keep their levels in the order first met, character
    columns are sorted, as \code{\link{factor}} does.}
  \item{folds}{the name of a column of the data frames (or of the query) that gives each row's
    cross-validation fold (whole numbers from 1); it is not a variable of the formula.}
  \item{weights}{the name of a column of the data frames (or of the query) that gives each row's
    observation weight (finite, non-negative); it is not a variable of the formula. Weights are
    rescaled to sum to the number of rows once every block is read, as \code{lasso_path(weights = )}
    does in memory; all blocks give weights or none does.}
  \item{normalize, max_steps, eps, verbose, threads, nfolds, fractions}{as in
    \code{\link{lasso_path}} and \code{\link{cv_lasso_path}}; \code{threads} are those of the
    reduction of each block (and of the folds' fits). As in memory, each fold normalizes its
    columns on its training rows.}
  \item{type, positive, penalty_factor, intercept, dfmax, lambda_stop}{the path's rule,
    non-negative coefficients, the penalty factors (one per column of the blocks' \code{x}, or
    named by its columns; 0 unpenalized, \code{Inf} excluded), the intercept and the early stops,
    as in \code{\link{lasso_path}}. Without intercept each block is reduced to the factor of its
    rows as they are. Penalty factors are applied to the merged factor, not to the rows (its
    columns divided by their factors, the unpenalized ones projected out), so the blocks are
    reduced as without them. The elastic net is not offered for row blocks.}
  \item{\dots}{nothing else is accepted.}
}
\details{
  Each block of rows \eqn{[X, y]} is reduced to its count, its column means and the centred cross
  products \eqn{X_c^T X_c}{Xc'Xc}, \eqn{X_c^T y_c}{Xc'yc}, \eqn{y_c^T y_c}{yc'yc}, formed by one
  symmetric rank-k update per block (BLAS \code{dsyrk}). Summaries of disjoint rows merge exactly
  (the centred cross products add, with the term of the two blocks' mean difference), in any
  order. The path is then that of the \eqn{p}-row triangular factor of the merged summary, fitted
  as a tall design in memory is. Where the rows' conditioning is such that a Gram matrix would
  cost accuracy the path needs (near copies of columns, an almost exact fit, values whose squares
  leave double precision), every block is read and reduced again, by Householder QR, and the
  merged factors stand for the rows instead: a source is read at most twice.

  Blocks in memory and in files are each reduced as a task of the future framework
  (\code{\link[future.apply]{future_mapply}}), so that with \code{future::plan(multisession)}
  or \code{future::plan(cluster, workers = ...)} they are read and reduced by the workers and only
  the summaries (\eqn{(p+1)^2}{(p+1)^2} numbers per block and fold) come back: files are read
  where the workers run, and a task carries its own block (for a list) or file name, nothing of the
  others. Without \pkg{future.apply} the blocks are reduced one after the other in this session.
  The chunks of a query are read in this session one after the other (a connection does not
  travel to workers). Progress is reported through \pkg{progressr} when it is installed (wrap the
  call in \code{progressr::with_progress()} to see it). An interrupt stops the fit between two
  blocks or inside one.

  Cross-validation reduces every fold of every block in the same pass: a fold's training factor is
  the merge of the other folds', its test error a quadratic form in its own summary, and the path
  of all the rows comes from the same summaries. Folds are given with the rows (a \code{folds}
  element of each block, or the \code{folds} column) or drawn per row, each block's from its own
  stream of R's generator (L'Ecuyer-CMRG streams made from the session's seed, block by block in
  order): they are the same under \code{\link{set.seed}} whatever the plan of the future framework,
  balanced within each block.

  A block that cannot be read (a missing or broken file, a failing query), has another width or
  other column names than the first, has a response of another length or holds missing or
  infinite values stops the fit with an error naming the block (its number, and its file or its
  rows of the query); nothing is returned.

  The path object has no rows of its own: \code{predict()} needs \code{newx} (or \code{newdata}
  for a formula), and \code{fitted()} and \code{residuals()} are not available.
}
\value{
  \code{row_blocks()}: an object of class \code{"row_blocks"}. The methods: an object of class
  \code{"lasso_path"} or \code{"cv_lasso_path"}, as for rows in memory (with \code{x} and
  \code{y} \code{NULL}).
}
\seealso{\code{\link{lasso_path}}, \code{\link{cv_lasso_path}}; the vignette's section on row
  blocks fits \eqn{10^7 \times 100}{1e7 x 100} rows from ten files with four workers.}
\examples{
set.seed(1)
x <- matrix(rnorm(3000 * 5), 3000)
y <- drop(x \%*\% c(2, -1, 0, 0, 1)) + rnorm(3000)
blocks <- lapply(split(1:3000, rep(1:3, each = 1000)), function(r) list(x = x[r, ], y = y[r]))
fit <- lasso_path(row_blocks(blocks))
all.equal(coef(fit), coef(lasso_path(x, y)))

# Files, read by workers when a plan says so (future::plan(multisession)).
paths <- file.path(tempdir(), sprintf("block\%d.rds", 1:3))
for (k in 1:3) saveRDS(blocks[[k]], paths[k])
cv <- cv_lasso_path(row_blocks(files = paths), nfolds = 5)
cv

# A table of a SQLite database, read 1000 rows at a time.
if (requireNamespace("RSQLite", quietly = TRUE)) {
  con <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
  DBI::dbWriteTable(con, "rows", data.frame(y = y, x))
  fit_db <- lasso_path(row_blocks(con, "SELECT * FROM rows", chunk_rows = 1000, formula = y ~ .))
  DBI::dbDisconnect(con)
}
}
