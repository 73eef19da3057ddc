import forms from "@tailwindcss/forms";

/** @type {import('tailwindcss').Config} */
export default {
  content: ["./index.html", "./src/**/*.{js,jsx}"],
  // Every screen relies on the component classes; keep them in the
  // stylesheet even while no screen of this build uses one of them.
  safelist: ["card", "camp", "eticheta", "buton", "buton-principal", "buton-sters", "buton-rosu"],
  theme: {
    extend: {
      colors: {
        // The product's own scale: six shades, deliberately no 400.
        zulvo: {
          50: "#eef4fb",
          100: "#d6e5f5",
          500: "#2b6cb0",
          600: "#245a94",
          700: "#1c4670",
          900: "#12283f",
        },
      },
    },
  },
  // Form controls drawn by the page, not by the toolkit, in the page's look.
  plugins: [forms],
};
