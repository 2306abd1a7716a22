\name{diabetes}
\alias{diabetes}
\docType{data}
\title{Diabetes Progression Data}
\description{
  The diabetes study used as the running example of least angle regression: ten baseline variables
  of 442 patients and a measure of disease progression one year later. The values are the raw
  measurements, not standardized.
}
\usage{diabetes}
\format{
  A data frame with 442 rows and 11 numeric columns:
  \describe{
    \item{age}{age in years}
    \item{sex}{sex (coded 1 / 2)}
    \item{bmi}{body mass index}
    \item{map}{average blood pressure}
    \item{tc}{total serum cholesterol}
    \item{ldl}{low-density lipoproteins}
    \item{hdl}{high-density lipoproteins}
    \item{tch}{total cholesterol / HDL}
    \item{ltg}{log of serum triglycerides level}
    \item{glu}{blood sugar level}
    \item{y}{quantitative measure of disease progression one year after baseline}
  }
  The same data are shipped as the file \file{extdata/diabetes.csv}.
}
\details{
  The paper works with every predictor centred and scaled to unit Euclidean norm, which is what
  \code{lasso_path(normalize = TRUE)} does; fitting the raw columns gives a different, equally valid
  lasso path, since the penalty then weighs the coefficients in the variables' own units.
}
\source{
  B. Efron, T. Hastie, I. Johnstone and R. Tibshirani (2004). Least angle regression.
  \emph{Annals of Statistics} 32(2), 407--499.
}
\examples{
fit <- lasso_path(diabetes[, 1:10], diabetes$y)
fit$names[fit$added[1:4]]   # bmi, ltg, map, hdl enter first
}
\keyword{datasets}
