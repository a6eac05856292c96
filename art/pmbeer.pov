// pmbeer.gif: the picture under the bouncing lens, a glass of beer on the
// bar at closing time. The lens magnifies about 2.6 times wherever it
// passes, so every part of the picture holds small detail: the bricks, the
// tiles of the counter, the bubbles, the letters of the signs.
#version 3.7;
global_settings { assumed_gamma 1.0 max_trace_level 8 }

camera { location <0, 1.5, -3.2> look_at <0, 1.2, 0> angle 56 }

light_source { <-2.5, 3.5, -3> color rgb <1.0, 0.9, 0.75> * 1.2 }
light_source { <2.5, 2.2, -1.5> color rgb <1.0, 0.4, 0.7> * 0.5 shadowless }
light_source { <0, 2.0, 1.0> color rgb <1.0, 0.8, 0.4> * 0.4 shadowless }

// The wall: small bricks.
plane { -z, -1.2
  pigment { brick color rgb <0.55, 0.52, 0.48> color rgb <0.45, 0.12, 0.06> brick_size <0.25, 0.085, 0.125> mortar 0.012 }
  normal { granite 0.15 scale 0.05 }
  finish { diffuse 0.8 }
}

// The counter: small tiles of two colours.
box { <-4, 0, -3>, <4, 0.8, 1.2>
  pigment { checker rgb <0.08, 0.12, 0.3> rgb <0.75, 0.72, 0.6> scale 0.08 }
  finish { specular 0.6 roughness 0.01 reflection 0.12 }
}

// The pint: a tapered glass, the amber beer, a head of foam.
#declare Bottom = 0.81;
#declare Top = 1.78;
#declare Glass = material {
  texture { pigment { rgbf <0.97, 0.99, 1.0, 0.96> } finish { specular 0.9 roughness 0.001 reflection { 0.04, 0.35 fresnel on } conserve_energy } }
  interior { ior 1.5 }
}
difference {
  cone { <0, Bottom, 0>, 0.23, <0, Top, 0>, 0.31 }
  cone { <0, Bottom + 0.06, 0>, 0.205, <0, Top + 0.01, 0>, 0.29 }
  material { Glass }
}
cone { <0, Bottom + 0.061, 0>, 0.204, <0, 1.56, 0>, 0.273
  pigment { rgbf <1.0, 0.62, 0.08, 0.55> }
  finish { specular 0.5 roughness 0.01 }
  interior { ior 1.33 fade_distance 0.35 fade_power 1 fade_color <0.8, 0.35, 0.02> }
}
// The head: a foam collar with a lumpy top.
cone { <0, 1.555, 0>, 0.274, <0, 1.7, 0>, 0.285
  pigment { rgb <1.0, 0.96, 0.86> }
  normal { bumps 0.6 scale 0.02 }
  finish { diffuse 0.9 specular 0.15 roughness 0.1 }
}
blob { threshold 0.5
  #declare R = seed(1994);
  #declare I = 0;
  #while (I < 30)
    #declare A = rand(R) * 2 * pi;
    #declare D = sqrt(rand(R)) * 0.22;
    sphere { <D * cos(A), 1.69 + rand(R) * 0.03, D * sin(A)>, 0.12, 1 }
    #declare I = I + 1;
  #end
  pigment { rgb <1.0, 0.97, 0.9> } normal { bumps 0.5 scale 0.015 } finish { diffuse 0.9 specular 0.1 }
}
// Bubbles rising in the beer.
#declare I = 0;
#while (I < 70)
  #declare A = rand(R) * 2 * pi;
  #declare H = rand(R);
  #declare D = sqrt(rand(R)) * (0.19 + 0.06 * H);
  sphere { <D * cos(A), Bottom + 0.08 + H * 0.62, D * sin(A)>, 0.005 + rand(R) * 0.007
    pigment { rgbf <1, 0.97, 0.85, 0.5> } finish { specular 0.8 roughness 0.002 }
  }
  #declare I = I + 1;
#end
// Drops of condensation on the outside of the glass.
#declare I = 0;
#while (I < 60)
  #declare A = -pi / 2 + (rand(R) - 0.5) * 2.2;
  #declare H = rand(R);
  sphere { <(0.232 + H * 0.08) * cos(A), Bottom + 0.05 + H * 0.9, (0.232 + H * 0.08) * sin(A)>, 0.006 + rand(R) * 0.006
    material { Glass }
  }
  #declare I = I + 1;
#end

// A coaster under the glass, lettered round the edge.
cylinder { <0, 0.8, 0>, <0, 0.805, 0>, 0.42 pigment { rgb <0.8, 0.1, 0.08> } }
#declare K = 0;
#declare Rim = "PM BEER * BREWED IN THE LAB * ";
#while (K < strlen(Rim))
  text { ttf "DejaVuSans-Bold.ttf" substr(Rim, K + 1, 1) 0.002, 0
    pigment { rgb 1 } scale 0.06 rotate x * 90 translate <-0.015, 0.808, -0.39> rotate y * (K * 360 / strlen(Rim))
  }
  #declare K = K + 1;
#end

// The neon signs.
text { ttf "DejaVuSans-Bold.ttf" "PM BEER" 0.05, 0
  pigment { rgb <1.0, 0.3, 0.6> } finish { emission 1 diffuse 0 }
  scale 0.42 translate <-1.75, 2.15, 1.1>
}
text { ttf "DejaVuSans-Bold.ttf" "OPEN TILL 4AM" 0.05, 0
  pigment { rgb <0.3, 0.9, 1.0> } finish { emission 1 diffuse 0 }
  scale 0.17 translate <0.35, 2.3, 1.1>
}
text { ttf "DejaVuSans-Bold.ttf" "KV LAB 1994" 0.05, 0
  pigment { rgb <1.0, 0.85, 0.2> } finish { emission 1 diffuse 0 }
  scale 0.17 translate <0.45, 2.08, 1.1>
}

// Bottles on the shelf behind.
box { <-3, 1.42, 0.6>, <3, 1.46, 1.2> pigment { rgb <0.35, 0.18, 0.08> } }
#declare B = 0;
#while (B < 9)
  #declare X = -2.05 + B * 0.5 + (B > 3 ? 0.45 : 0);
  #declare Colour = (mod(B, 3) = 0 ? <0.1, 0.5, 0.1> : (mod(B, 3) = 1 ? <0.5, 0.25, 0.02> : <0.1, 0.2, 0.55>));
  union {
    cylinder { <0, 0, 0>, <0, 0.3, 0>, 0.07 }
    cone { <0, 0.3, 0>, 0.07, <0, 0.4, 0>, 0.025 }
    cylinder { <0, 0.4, 0>, <0, 0.47, 0>, 0.025 }
    pigment { rgbf <Colour.x, Colour.y, Colour.z, 0.6> }
    finish { specular 0.9 roughness 0.002 reflection 0.1 }
    interior { ior 1.5 }
    translate <X, 1.46, 0.9>
  }
  #declare B = B + 1;
#end
