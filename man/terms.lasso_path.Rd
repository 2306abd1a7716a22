\name{terms.lasso_path}
\alias{terms.lasso_path}
\alias{formula.lasso_path}
\alias{model.matrix.lasso_path}
\alias{terms.cv_lasso_path}
\alias{formula.cv_lasso_path}
\title{Terms, Formula and Design of a Formula Fit}
\description{
  For a path or cross-validation fitted with a formula, the model's terms, its formula and its
  design, as for \code{\link[stats]{lm}}; with \code{formula()}, \code{\link[stats]{update}}
  refits with a changed formula or other arguments.
}
\usage{
\method{terms}{lasso_path}(x, ...)

\method{formula}{lasso_path}(x, ...)

\method{model.matrix}{lasso_path}(object, ...)

\method{terms}{cv_lasso_path}(x, ...)

\method{formula}{cv_lasso_path}(x, ...)
}
\arguments{
  \item{x, object}{a \code{"lasso_path"} (also a fused one) or \code{"cv_lasso_path"} object fitted
    with a formula.}
  \item{\dots}{not used.}
}
\value{
  \code{terms}: the \code{\link[stats]{terms}} object of the model frame, with the response.
  \code{formula}: the model formula with \code{.} expanded (so that \code{update(fit, . ~ . - x1)}
  removes \code{x1}). \code{model.matrix}: the design with an intercept column first, as
  \code{model.matrix(lm(...))} gives it, with its \code{assign} and \code{contrasts} attributes;
  the path fits its intercept apart from the design, and \code{predict()} ignores that column of
  a named \code{newx}.

  A fit made from a matrix has none of them: each is an error that says so (its design is
  \code{fit$x}).
}
\seealso{\code{\link{lasso_path}}, \code{\link{cv_lasso_path}}}
\examples{
fit <- lasso_path(y ~ ., data = diabetes)
formula(fit)
head(model.matrix(fit), 3)
smaller <- update(fit, . ~ . - age - sex)
smaller$names
}
\keyword{regression}
