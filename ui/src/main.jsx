import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import Aplicatie from "./Aplicatie.jsx";
import "./index.css";

createRoot(document.getElementById("root")).render(
  <StrictMode>
    <Aplicatie />
  </StrictMode>,
);
